def step():
    import p5
    pass
