flag = 0
@interrupt(3)
def tick():
    foo(flag)
def main():
    global flag
    flag = 1
