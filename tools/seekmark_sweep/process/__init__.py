"""Processes: seekmark run as a child, the signals that stop a sweep, and the
engine that runs a plan's points into a sweep folder."""
