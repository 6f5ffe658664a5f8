# A module with a syntax error on line 3.
A = 1
B = (2 + )
C = 3
