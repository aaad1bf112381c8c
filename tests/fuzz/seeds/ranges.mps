* a byte-order mark, rows ranged again and again, infinite sides
NAME          ranges
ROWS
 N  obj
 E  r
 L  r_
 G  s
 L  t
COLUMNS
    x  obj  1  r  1
    x  r_  2  s  1
    y  t  1  s  -1
RHS
    RHS  r  3  s  -inf
    RHS  r_  inf  t  4
RANGES
    RNG  r  1  r  2
    RNG  r_  -inf  r__  1
    RNG  t  inf  r  -1
ENDATA
