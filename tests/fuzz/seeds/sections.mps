* every section and bound type
NAME          seeds
OBJSENSE
    MAX
ROWS
 N  obj
 E  r1
 L  r2
 G  r3
 N  free
COLUMNS
    x  obj  1.5  r1  2
    x  r2  -1
    MARKER  'MARKER'  'INTORG'
    y  r1  3  free  7
    y  obj  -4
    MARKER  'MARKER'  'INTEND'
    z  r3  1.
    x  r3  .5
RHS
    RHS  r1  4  obj  -2.5
    RHS  r3  -.5
RANGES
    RNG  r1  2  r2  -3
    RNG  r3  1e1
BOUNDS
 UP BND  y  10
 LO BND  z  -1
 FX BND  x  3
 MI BND  z
 PL BND  x
 FR BND  y
 BV BND  z
 UI BND  x  4
 LI BND  y  inf
ENDATA
