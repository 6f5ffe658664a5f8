def main():
    pass
    lock.x = 1
