namespace ulvanto_host {}
