"""The comparison runner: a wing a command (flips/, swaps/) over what both use (common/), and readme.py on top
joining the two in the pages' generated sections; compare/compare.py is the command."""
