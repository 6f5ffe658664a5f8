def main():
    a = g().x = 0
