def main():
    if F_CPU >= 8000000:
        x = 1
    else:
        x = 2
