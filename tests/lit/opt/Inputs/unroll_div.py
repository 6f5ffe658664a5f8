def main():
    for i in range(3):
        foo(100 // i)
