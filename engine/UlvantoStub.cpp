namespace ulvanto {}
