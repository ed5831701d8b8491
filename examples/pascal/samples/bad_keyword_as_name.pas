program Names;
var begin: integer;
begin
  while := 2;
  x := 3 +
end.
