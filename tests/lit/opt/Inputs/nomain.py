def unused():
    foo(1)
