"""The checks of what a user receives: the install and the packages, and
the console sessions that the texts show."""
