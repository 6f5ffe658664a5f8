def main():
    while x:
        pass
    else:
        pass
