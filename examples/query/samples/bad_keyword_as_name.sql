-- A keyword in any spelling is no name.
select From from t;
