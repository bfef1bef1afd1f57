"""The command-line harness: it runs zorp as a user would and checks the
exact bytes of standard output, the exit status and the files afterwards.

  system   where zorp is and how the system it is built for treats text
  runner   what every case has, the plainest case: its run and its check, the files
           of its folder
  traces   cases checked in a system-call trace (strace), the faults it injects
  wine     the wineserver, which opens the files of a Windows program under wine
  memory   cases that limit the address space
  tables   the tables of cases

conftest.py makes the setup, and test_tables.py the test of each row of
each table, through a collector of its own."""
