def main():
    for i in range(4):
        foo(i)
