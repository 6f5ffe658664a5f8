def main():
    pass
    for i in range(2):
        pass
