-- A name that is not well-formed UTF-8: the bytes of Latin-1.
select * from städte;
