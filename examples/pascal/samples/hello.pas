program Hello;
var i, n: integer;
    done: boolean;

procedure Greet;
begin
  writeln('Hello, it''s me')   { a comment }
end;

begin
  n := 3; i := 0;
  (* count up *)
  while i < n do
    Greet;
    i := i + 1
  end;
  if not (i = n) then writeln('odd') else done := true end
end.
