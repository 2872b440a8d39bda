"""Facts of the host a sweep runs on: CPU model, cores, system and load average."""

import os
import platform
import sys


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8", errors="replace") as info:
            for line in info:
                if line.lower().startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def load_average():
    try:
        return round(os.getloadavg()[0], 2)
    except OSError:
        return None


def memory_available():
    """Bytes of memory free for a new computation (MemAvailable), or None where the
    system does not say."""
    try:
        with open("/proc/meminfo", encoding="ascii", errors="replace") as info:
            for line in info:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    return None


def host_facts():
    return {"host": platform.node(), "cpu_model": cpu_model(), "cores": os.cpu_count(),
            "os": platform.platform(), "python": sys.version.split()[0]}

