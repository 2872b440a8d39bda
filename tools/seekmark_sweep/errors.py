"""The two exceptions the command turns into a plain message and an exit status:
UsageError before anything runs (2), SweepError while it works (1)."""


class UsageError(Exception):
    """Arguments that cannot work: reported before anything runs, exit status 2."""


class SweepError(Exception):
    """A failure while the sweep works (a file that cannot be written): exit status 1."""
