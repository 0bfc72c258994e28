"""The flip sweep (compare.py) and its diff (compare.py diff)."""
