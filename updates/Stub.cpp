namespace updates_stub {}
