# Docstrings, literal statements and a bare return do nothing.
def main():
    """The program's only function."""
    42
    None
    True
    2.5
    return
