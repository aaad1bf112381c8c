* branching priorities after ENDATA, as some MIPLIB 3 files append them
NAME          importances
ROWS
 N  obj
 L  c1
 G  c2
COLUMNS
    MARKER  'MARKER'  'INTORG'
    x  obj  -1  c1  2
    y  obj  -2  c1  3
    y  c2  1
    MARKER  'MARKER'  'INTEND'
    z  obj  1  c2  1
RHS
    RHS  c1  12  c2  1
BOUNDS
 UP BND  x  4
 PL BND  y
ENDATA
IMPORTANCES
    x  10
    y  5
