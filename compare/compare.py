#!/usr/bin/env python3
"""The comparison runner's command.

    compare.py [OPTIONS]                 the sweep (compare.py --help)
    compare.py diff OLD.json NEW.json    two result files compared cell by cell
    compare.py readme docs/comparison.md the page's generated sections from the committed results
    compare.py swaps ...                 the edge-swap comparison

Its parts live in runner/, a wing a command (flips/, swaps/) over what both use (common/), and readme.py on
top joining the two in the pages' generated sections; one module a job.  Every ending is one line on standard
error: status 2 for a bad option, 1 for anything else that failed, 3 when diff finds a cell slower than
--fail-above allows, 128 + N when signal N stopped it (the programs it started ended, its temporaries removed,
--out as it was).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from runner import readme  # noqa: E402
from runner.common import cleanup, files  # noqa: E402
from runner.common.errors import Failure, UsageError  # noqa: E402
from runner.flips import command as flips, diff  # noqa: E402
from runner.swaps import command as swaps  # noqa: E402

SUBCOMMANDS = {"diff": diff.main, "readme": readme.main, "swaps": swaps.main}


def main(argv=None):
    argv = sys.argv[1:] if argv is None else list(argv)
    try:
        if argv and argv[0] in SUBCOMMANDS:
            return SUBCOMMANDS[argv[0]](argv[1:])
        return flips.main(argv, readme.rewritten)
    except UsageError as e:
        files.log(f"compare: {e}")
        return 2
    except Failure as e:
        files.log(f"compare: {e}")
        return 1


if __name__ == "__main__":
    cleanup.install_signal_handlers()
    sys.exit(main())
