# Top-level statements without a main function run as main.
"""Nothing to do."""
pass
