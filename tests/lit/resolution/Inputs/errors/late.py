# Its missing import only shows once conditional compilation hoists it.
def f():
    import nowhere
