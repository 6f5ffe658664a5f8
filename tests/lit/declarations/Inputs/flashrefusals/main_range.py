import range

def main():
    pass
