"""The two ways a run of the runner ends early, each with one line on standard error."""


class Failure(Exception):
    """A problem that ends the command with a one-line message and status 1."""


class UsageError(Exception):
    """A bad option: one line and status 2."""
