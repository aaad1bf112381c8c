* rows declared late or twice: RHS before ROWS, an objective named like a
* range row, a row of two types ranged, lines after ENDATA
NAME          late
RHS
    RHS  r_  -3  c  4
ROWS
 E  r
 G  c
 L  c
RANGES
    RNG  r  1  c  2
ROWS
 N  r_
 L  f
COLUMNS
    x  r  2  r_  5
    x  c  1  f  1
RHS
    RHS  f  inf
ENDATA
    tail
text that is never read
