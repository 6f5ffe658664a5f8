def main():
    a = 3
    b = 3
    a = b
    a = 3
