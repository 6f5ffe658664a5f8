import sizes

def main():
    pass
