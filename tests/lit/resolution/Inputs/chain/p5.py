def step():
    import p6
    pass
