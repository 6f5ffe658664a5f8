def tick():
    pass
