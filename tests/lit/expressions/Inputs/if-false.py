def main():
    if 2 < 1:
        x = 1
    y = 2
