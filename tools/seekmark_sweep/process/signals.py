"""Stopping: SIGTERM and SIGHUP end a sweep as Ctrl-C does, and a stop that
arrives while the records are being written waits until they are whole. Once
one stop has arrived, later ones are only noted: they cannot cut short the
clean-up the first one started (ending the run, writing the records, removing
the scratch files), and the exit status stays the first one's.

The handlers are the only process-wide state of the tool; `install` sets them
once, at start, and `held` swaps them for the length of one block."""

import contextlib
import signal

STOPPING = tuple(getattr(signal, name) for name in ("SIGTERM", "SIGHUP")
                 if hasattr(signal, name))


class Stopped(KeyboardInterrupt):
    """A stopping signal, raised where the program was, as Ctrl-C raises
    KeyboardInterrupt; the exit status is 128 + the signal's number."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number
        self.name = signal.Signals(number).name

    @property
    def status(self):
        return 128 + self.number


def stopping(number):
    """The exception that a stop by signal number raises."""
    return KeyboardInterrupt() if number == signal.SIGINT else Stopped(number)


def stop(number, _frame):
    ignore_further()
    raise stopping(number)


def noted(_number, _frame):
    """A stop that came after the first: the sweep is stopping already."""


def ignore_further():
    for number in (signal.SIGINT,) + STOPPING:
        signal.signal(number, noted)


def install():
    for number in (signal.SIGINT,) + STOPPING:
        signal.signal(number, stop)


def status_of(stopped):
    """The exit status for a KeyboardInterrupt or Stopped."""
    return stopped.status if isinstance(stopped, Stopped) else 128 + signal.SIGINT


@contextlib.contextmanager
def deferred():
    """Within the block, a stop is only noted; it takes effect at the block's end,
    also when the block ends by an exception: the stop comes first."""
    received = []
    try:
        with held() as received:
            yield
    finally:
        if received:
            raise stopping(received[0])


@contextlib.contextmanager
def held():
    """Within the block, Ctrl-C and the stopping signals are only noted; the list it
    gives holds their numbers, for the caller to act on afterwards."""
    received = []

    def note(number, _frame):
        received.append(number)
    numbers = (signal.SIGINT,) + STOPPING
    previous = {number: signal.signal(number, note) for number in numbers}
    try:
        yield received
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
        if received:
            ignore_further()
