def main():
    pull(); delay(3)
    push(0)
