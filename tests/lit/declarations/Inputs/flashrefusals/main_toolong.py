import toolong

def main():
    pass
