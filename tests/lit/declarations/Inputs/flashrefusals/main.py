import tables

def main():
    pass
