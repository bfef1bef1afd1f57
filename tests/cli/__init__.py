"""The command-line harness: it runs zorp as a user would and checks the
exact bytes of standard output, the exit status and the files afterwards.

  system     where zorp is, the system the tests run on, and how the
             system zorp is built for treats text
  runner     what every case has, the plainest case: its run and its check,
             the files of its folder, how it is reproduced
  traces     cases checked in a system-call trace (strace), the faults it injects
  wine       the wineserver, which opens the files of a Windows program under wine
  memory     cases that limit the address space or measure it
  tables     the tables of cases; arguments, those of how the arguments
             reach zorp.exe

conftest.py makes the setup and the check of a case; test_tables.py holds
a test for each behaviour, whose rows are the cases of its table."""
