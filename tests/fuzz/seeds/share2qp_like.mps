* an LP, then ENDATA, NAME and its quadratic objective, as COIN-OR's share2qp
NAME          share
ROWS
 N  obj
 L  c1
 G  c2
COLUMNS
    x  obj  -1  c1  1
    y  obj  -2  c1  1
    y  c2  1
RHS
    RHS  c1  4  c2  1
ENDATA
NAME          share
*QSECTION
QUADOBJ
    x  x  2
    x  y  1
    y  y  2
ENDATA
