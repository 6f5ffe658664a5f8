import m

x = (1 +
