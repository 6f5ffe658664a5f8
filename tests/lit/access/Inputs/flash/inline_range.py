from util import pick

x = pick()
