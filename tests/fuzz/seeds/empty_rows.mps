* rows without coefficients: sides that 0 meets, ranged, free and N rows
NAME          empty
ROWS
 N  obj
 E  e
 L  l
 G  g
 N  n
 L  free
RHS
    RHS  e  0  l  1
    RHS  g  -1  free  inf
    RHS  n  5  obj  2
RANGES
    RNG  e  -3  l  1
COLUMNS
ENDATA
