"""The command-line harness: it runs zorp as a user would and checks the
exact bytes of standard output, the exit status and the files afterwards.

  system   where zorp is and how the system it is built for treats text
  runner   a case, its run and its check, the files of its folder, a table's run
  traces   cases checked in a system-call trace (strace), the faults it injects
  wine     the wineserver, which opens the files of a Windows program under wine
  memory   cases that limit the address space
  tables   the tables of cases

conftest.py makes the setup and the cases of each table for pytest, and
test_tables.py is the test of each table."""
