"""The comparison runner's parts, one module a job; compare/compare.py is the command."""
