"""The report that the test scripts share: a line for each check, its
problems below a failed one, and the closing count."""


class Tally:
    def __init__(self):
        self.passed = self.failed = 0

    def record(self, label, problems):
        problems = [problem for problem in problems if problem]
        if problems:
            self.failed += 1
            print(f"FAIL {label}")
            for problem in problems:
                print(f"     {problem}")
        else:
            self.passed += 1
            print(f"ok   {label}")

    def close(self):
        """Prints the count; returns the exit status, 1 when a check failed."""
        print(f"{self.passed} passed, {self.failed} failed")
        return 1 if self.failed else 0
