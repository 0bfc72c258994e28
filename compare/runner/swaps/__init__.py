"""The edge-swap comparison (compare.py swaps)."""
